#pragma once
// The texts an agent reads: the instructions of the server information and one description per
// tool. Static, byte-exact UTF-8 (em dashes, an en dash, backticks and spacing as written); one
// line each, except the instructions (19 lines, no final line break).

#include <string_view>

namespace tarnel::server {

extern const std::string_view kViewStateDescription;
extern const std::string_view kShowCypherDescription;
extern const std::string_view kRecordsDescription;
extern const std::string_view kFieldDetailDescription;
extern const std::string_view kBrowseTypeDescription;
extern const std::string_view kLoadNodesDescription;
extern const std::string_view kLoadEntitiesDescription;
extern const std::string_view kExpandDescription;
extern const std::string_view kCollapseDescription;
extern const std::string_view kHighlightDescription;
extern const std::string_view kFocusDescription;
extern const std::string_view kSetAppearanceDescription;
extern const std::string_view kCalculateDescription;
extern const std::string_view kSetSubsetDescription;
extern const std::string_view kSetCaptionDescription;
extern const std::string_view kSetLayoutDescription;
extern const std::string_view kResetViewDescription;
extern const std::string_view kRenderDescription;
extern const std::string_view kExportViewDescription;
extern const std::string_view kListSavedQueriesDescription;
extern const std::string_view kRunSavedQueryDescription;
extern const std::string_view kListViewsDescription;
extern const std::string_view kSaveViewDescription;
extern const std::string_view kRestoreViewDescription;
extern const std::string_view kDeleteViewDescription;
extern const std::string_view kViewHistoryDescription;
extern const std::string_view kRestoreHistoryDescription;

extern const std::string_view kMcpInstructions;

}  // namespace tarnel::server
