#pragma once
// GET `/api/export`: the instance nodes loaded in the shared view as one graph file, written on
// the blocking pool. The browser's quick-export links call it with "format" and
// "source=live-view".
//
// The query string (export_query_reader.h) is refused as a whole with 400 "Failed to deserialize
// query string: {why}" in plain text. The source, tested first, must be "live-view"; the format
// must name one exactly; both refusals answer 400 {"error": text}, as does the session's "there
// is nothing to export: …". The answer is the file with its format's content type and, in this
// order, "content-disposition" (an attachment named as the export names it), "x-trnv-nodes",
// "x-trnv-format" and "x-trnv-note" (the notes joined by " | "; "json" adds the second). An export
// job that threw answers 500 {"error":"export task failed"}.

#include "visual-cli/server/router.h"

namespace tarnel::server {

[[nodiscard]] RouteHandler export_route();

}  // namespace tarnel::server
