/*
 * Runs one table of JSON bodies through the render request reader and compares each result with a
 * full record or a full refusal text. The builders above the table make expected records from
 * defaults, so cases state only what the body changes. Only the source is required, and a body may
 * be an object or an array in field order.
 */
#include "visual-cli/request/render_request_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/visual-cli/request/reader_cases.h"

namespace tarnel::server {
namespace render_request_reader_tests {
namespace {

using visual::RenderRequest;
using visual::RenderSource;

// The source is set first, so `change` works on a record equal to what
// `{"source":{"type":"meta"}}` gives.
RenderRequest meta_with(std::function<void(RenderRequest&)> change) {
  RenderRequest request;
  request.source = RenderSource{RenderSource::Meta{}};
  change(request);
  return request;
}

// Must stay above `kCases`: objects at namespace scope in one file are initialized in order of
// declaration, and the table copies this one.
const RenderRequest kMetaDefaults = meta_with([](RenderRequest&) {});

// Only `node_type` is set, so the other parts of an expand source are expected at their defaults.
// Both the object and the array form must give this record.
RenderRequest expand_person() {
  RenderRequest request;
  visual::ExpandSource expand;
  expand.node_type = "Person";
  request.source = RenderSource{std::move(expand)};
  return request;
}

// Null is treated differently by field: for `kernel` it means none, while `format` and `theme`
// refuse it and take a string or a single-key object. A width of 100 passes because sizes are held
// here to the 32-bit range, not to the renderer's bound. In `width twice` the second comma is
// column 38 and the 7 characters of the repeated name end at 45. In `a null direction` the error
// lies inside the source but is placed at the body's closing brace, column 61.
const reader_cases::ReaderCase<RenderRequest> kCases[] = {
    {"the source alone takes every default", R"({"source":{"type":"meta"}})", kMetaDefaults},
    {"the array form with the source alone", R"([{"type":"meta"}])", kMetaDefaults},
    {"every key",
     R"({"kernel":"radial","theme":"light","seed":7,"height":300,"width":400,"format":"png",)"
     R"("source":{"type":"meta"}})",
     meta_with([](RenderRequest& r) {
       r.format = visual::ImageFormat::Png;
       r.width = 400;
       r.height = 300;
       r.seed = 7;
       r.theme = visual::RenderTheme::Light;
       r.kernel = visual::LayoutKernel::Radial;
     })},
    {"the array form with all seven", R"([["live-view"],"png",400,300,7,"light","geo"])",
     [] {
       // The array's order is source, format, width, height, seed, theme, kernel. The record is
       // built in a lambda called on the spot because this case needs a different source from the
       // one `meta_with` sets.
       RenderRequest r;
       r.source = RenderSource{RenderSource::LiveView{}};
       r.format = visual::ImageFormat::Png;
       r.width = 400;
       r.height = 300;
       r.seed = 7;
       r.theme = visual::RenderTheme::Light;
       r.kernel = visual::LayoutKernel::Geo;
       return r;
     }()},
    {"other keys skipped", R"({"size":[1,{"a":null}],"source":{"type":"meta"},"Width":"x"})",
     kMetaDefaults},
    {"an expand source, type last", R"({"source":{"node_type":"Person","type":"expand"}})",
     expand_person()},
    {"an expand source as an array", R"({"source":["expand","Person"]})", expand_person()},
    {"a width below the renderer's bound passes", R"({"source":{"type":"meta"},"width":100})",
     meta_with([](RenderRequest& r) { r.width = 100; })},
    {"the largest seed", R"({"source":{"type":"meta"},"seed":18446744073709551615})",
     meta_with([](RenderRequest& r) { r.seed = 18446744073709551615u; })},
    {"a null kernel is none", R"({"source":{"type":"meta"},"kernel":null})", kMetaDefaults},
    {"a kernel", R"({"source":{"type":"meta"},"kernel":"auto"})",
     meta_with([](RenderRequest& r) { r.kernel = visual::LayoutKernel::Auto; })},
    {"a theme as a single-key object", R"({"source":{"type":"meta"},"theme":{"light":null}})",
     meta_with([](RenderRequest& r) { r.theme = visual::RenderTheme::Light; })},
    {"a format as a single-key object", R"({"source":{"type":"meta"},"format":{"png":null}})",
     meta_with([](RenderRequest& r) { r.format = visual::ImageFormat::Png; })},

    {"no source", "{}", "missing field `source` at line 1 column 2"},
    {"an empty array", "[]",
     "invalid length 0, expected struct RenderRequest with 7 elements at line 1 column 2"},
    {"eight elements", R"([["meta"],"svg",400,300,7,"dark",null,1])",
     "trailing characters at line 1 column 39"},
    {"width twice", R"({"source":{"type":"meta"},"width":300,"width":300})",
     "duplicate field `width` at line 1 column 45"},
    {"a negative width", R"({"source":{"type":"meta"},"width":-1})",
     "invalid value: integer `-1`, expected u32 at line 1 column 36"},
    {"a fractional width", R"({"source":{"type":"meta"},"width":2000.0})",
     "invalid type: floating point `2000.0`, expected u32 at line 1 column 40"},
    {"a width past u32", R"({"source":{"type":"meta"},"height":4294967296})",
     "invalid value: integer `4294967296`, expected u32 at line 1 column 45"},
    {"a negative seed", R"({"source":{"type":"meta"},"seed":-1})",
     "invalid value: integer `-1`, expected u64 at line 1 column 35"},
    {"an unknown kernel", R"({"source":{"type":"meta"},"kernel":"Force"})",
     "unknown variant `Force`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
     "`simulation` at line 1 column 43"},
    {"a number for the format", R"({"source":{"type":"meta"},"format":5})",
     "expected value at line 1 column 36"},
    {"a null format", R"({"source":{"type":"meta"},"format":null})",
     "expected value at line 1 column 36"},
    {"a null theme", R"({"source":{"type":"meta"},"theme":null})",
     "expected value at line 1 column 35"},
    {"an unknown format", R"({"source":{"type":"meta"},"format":"PNG"})",
     "unknown variant `PNG`, expected `svg` or `png` at line 1 column 41"},
    {"an unknown theme", R"({"source":{"type":"meta"},"theme":"grey"})",
     "unknown variant `grey`, expected `dark` or `light` at line 1 column 41"},
    {"a null direction", R"({"source":{"type":"expand","node_type":"P","direction":null}})",
     "invalid type: null, expected string or map at line 1 column 61"},
    {"not a record", "5",
     "invalid type: integer `5`, expected struct RenderRequest at line 1 column 1"},
    {"text after the body", R"({"source":{"type":"meta"}} x)",
     "trailing characters at line 1 column 28"},
};

TEST(RenderRequestReader, ReadsTheBodyAndItsDefaults) {
  // The record type is spelled out because it cannot be deduced from an array passed as a span. A
  // fatal failure leaves the helper and so ends the table at that case.
  reader_cases::expect_reader_cases<RenderRequest>(kCases, deserialize_render_request_from_json);
}

}  // namespace
}  // namespace render_request_reader_tests
}  // namespace tarnel::server
