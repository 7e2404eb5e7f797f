#include "visual-core/render/png_fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <string>

namespace tarnel::visual {

namespace {

struct FontState {
  FontFallbacks fallbacks;
  // The configuration made current for every rasterisation; never destroyed.
  FcConfig* config = nullptr;
};

const FcChar8* fc_text(const std::string& text) {
  return reinterpret_cast<const FcChar8*>(text.c_str());
}

// Whether `config` holds a face of `family` (compared as fontconfig compares family names).
bool fontconfig_has_family(FcConfig* config, std::string_view family) {
  FcPattern* pattern = FcPatternCreate();
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, fc_text(name));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* found = FcFontList(config, pattern, objects);
  const bool has = found != nullptr && found->nfont > 0;
  if (found != nullptr) FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return has;
}

std::size_t fontconfig_face_count(FcConfig* config) {
  std::size_t faces = 0;
  for (FcSetName set : {FcSetSystem, FcSetApplication}) {
    if (const FcFontSet* fonts = FcConfigGetFonts(config, set); fonts != nullptr) {
      faces += static_cast<std::size_t>(fonts->nfont);
    }
  }
  return faces;
}

// A strong alias that puts `family` ahead of every other family a generic name stands for. It is
// loaded before the system's own rules, so the system's preferences for the generic name follow it.
std::string fontconfig_alias(std::string_view generic, std::string_view family) {
  return "<alias binding=\"strong\"><family>" + std::string(generic) + "</family><prefer><family>" +
         std::string(family) + "</family></prefer></alias>";
}

FontState build_font_state() {
  FontState state;
  // The system's configuration as it stands (FONTCONFIG_FILE included), to learn what is installed.
  FcConfig* system = FcInitLoadConfigAndFonts();
  const auto has = [system](std::string_view family) {
    return system != nullptr && fontconfig_has_family(system, family);
  };
  state.fallbacks.faces = system == nullptr ? 0 : fontconfig_face_count(system);
  state.fallbacks.sans_serif = first_installed_family(kSansSerifFallbacks, kStartingSansSerif, has);
  state.fallbacks.monospace = first_installed_family(kMonospaceFallbacks, kStartingMonospace, has);
  if (system != nullptr) FcConfigDestroy(system);

  // Our aliases first, then the system's configuration file, then its fonts.
  const std::string aliases =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>" +
      fontconfig_alias("sans-serif", state.fallbacks.sans_serif) +
      fontconfig_alias("monospace", state.fallbacks.monospace) + "</fontconfig>\n";
  state.config = FcConfigCreate();
  FcConfigParseAndLoadFromMemory(state.config, fc_text(aliases), FcTrue);
  FcConfigParseAndLoad(state.config, nullptr, FcTrue);
  FcConfigBuildFonts(state.config);
  // Current before the first rasterisation: the text shaper's font maps take the current one.
  FcConfigSetCurrent(state.config);
  return state;
}

const FontState& font_state() {
  static std::once_flag once;
  static FontState state;
  std::call_once(once, [] { state = build_font_state(); });
  return state;
}

}  // namespace

const FontFallbacks& font_fallbacks() { return font_state().fallbacks; }

std::string first_installed_family(std::span<const std::string_view> list,
                                   std::string_view fallback,
                                   const std::function<bool(std::string_view family)>& has) {
  for (std::string_view family : list) {
    if (has(family)) return std::string(family);
  }
  return std::string(fallback);
}

std::string font_family_match(std::string_view family) {
  const FontState& state = font_state();
  if (state.fallbacks.faces == 0) return {};
  FcPattern* pattern = FcPatternCreate();
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, fc_text(name));
  FcConfigSubstitute(state.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(state.config, pattern, &result);
  std::string matched;
  FcChar8* value = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
    matched = reinterpret_cast<const char*>(value);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return matched;
}

}  // namespace tarnel::visual
