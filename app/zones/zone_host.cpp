// Default hooks of the zone model: the English texts of catalog group 0x1600 that the zone
// editor shows, no engine, no canvas, no dialogs; and the message formatting shared by them.
#include "app/zones/zone_host.h"

#include <map>

namespace {

// Holds one process-wide ZoneHost, which the zone code reaches through zone_host() and which
// starts out as the defaults. zone_set_host replaces it as a whole and fills empty hooks first, so
// callers invoke a hook without testing it. Messages run from pv_message through zone_format to
// the text hook and then to the message hook, so a host that supplies its own catalog gets its own
// texts formatted.
const std::map<int32_t, const char*>& english() {
  static const std::map<int32_t, const char*> texts = {
      {7, "Preview"},
      {13, "Choose exactly one item:"},
      {14, "Choose at least one item:"},
      {15, "fill string(s):"},
      {16, "fill number(s):"},
      {17, "fill date:"},
      {18, "Bad windowing (.wdw) file.\nPreview set in normal mode"},
      {20, "Unable to create windowing (.wdw) file"},
      {23, "The polygon has too many sides"},
      {24, "No room for more windows"},
      {25, "Only convex polygons are allowed"},
      {26, "No empty polygons are allowed"},
      {29, "No room to paste windows"},
      {30, "No room for undo operations.\n(Undo menu item disabled)"},
      {31, "The window is included in another one\n of the same type and will be discarded."},
      {32, "Problem during windows fusions."},
      {33, "Window %s - Parameter %s"},
      {34, "This last %s window is the continuation\nof a previous one of the same type."},
      {35, "You must have at least %d %s window(s)"},
      {36, "You can't have more than %d %s window(s)"},
      {37, "%s windows must be included in a %s window"},
      {38, "%s windows must be rectangular"},
      {39, "Windows of types %s and %s can't overlap"},
      {40, "Such a change mades the %s window no long\nincluding, at least, a %s window"},
      {41, "You can't delete a %s window including\n non-deleted related window(s)"},
      {42, "You can't delete a %s window"},
      {43, "You can't move a %s window"},
      {44, "You can't copy a %s window"},
      {45, "You can't modify a %s window"},
      {46, "You can't select a %s window"},
      {47, "         type: %s\n  coord (x,y): %s\n        order: %s\nstart mark-up: %s\n  end mark-up: %s"},
      {48, "type: %s\ncoord (x,y): %s\norder: %s"},
      {53, "Text"},
      {55, "Graphic"},
      {57, "Table"},
  };
  return texts;
}

// The static is built on the first call, so the hooks work whenever they are first needed, and
// zone_set_host can assign through the reference.
ZoneHost& current() {
  static ZoneHost host = zone_default_host();
  return host;
}

}  // namespace

ZoneHost zone_default_host() {
  ZoneHost h;
  // An index missing from the table gives an empty string, which zone_format turns into an empty
  // message.
  h.text = [](int32_t index) {
    const auto it = english().find(index);
    return std::string(it == english().end() ? "" : it->second);
  };
  h.engine = [](int32_t, int32_t) { return -1; };
  h.zones_edited = [] {};
  h.palette_line = [](int32_t, const std::string&) {};
  h.palette_type = [] { return 0; };
  h.palette_tool = [] { return 0; };
  h.palette_select = [](int32_t) {};
  // Answers 1, so with no dialogs a question counts as confirmed with OK.
  h.message = [](int32_t, int32_t, const std::vector<std::string>&, const std::string&) { return 1; };
  // The type moves from second to last argument here. The two buffers are not passed on because
  // zt_ask_fields writes to the work buffer's strings, the same ones zt_add_zone hands to this
  // hook.
  h.ask_fields = [](void* window, int32_t type, const int16_t* c, int32_t n, char*, char*) {
    return zt_ask_fields(window, c, n, type);
  };
  h.field_dialog = [](void*, FieldPrompt&) { return 0; };
  h.draw = [](void*, ZoneDrawPiece, int32_t, const int16_t*, int32_t) {};
  h.cursor = [](void*, int32_t) {};
  return h;
}

const ZoneHost& zone_host() { return current(); }

void zone_set_host(const ZoneHost& host) {
  // Gaps are filled from the defaults and not from the host in use, so setting a partial host
  // drops hooks set earlier.
  const ZoneHost d = zone_default_host();
  ZoneHost h = host;
  if (!h.text) h.text = d.text;
  if (!h.engine) h.engine = d.engine;
  if (!h.zones_edited) h.zones_edited = d.zones_edited;
  if (!h.palette_line) h.palette_line = d.palette_line;
  if (!h.palette_type) h.palette_type = d.palette_type;
  if (!h.palette_tool) h.palette_tool = d.palette_tool;
  if (!h.palette_select) h.palette_select = d.palette_select;
  if (!h.message) h.message = d.message;
  if (!h.ask_fields) h.ask_fields = d.ask_fields;
  if (!h.field_dialog) h.field_dialog = d.field_dialog;
  if (!h.draw) h.draw = d.draw;
  if (!h.cursor) h.cursor = d.cursor;
  // Assigns into the existing object, so references already obtained from zone_host() see the new
  // hooks.
  current() = h;
}

std::string zone_format(int32_t index, const std::vector<std::string>& args) {
  const std::string t = zone_host().text(index);
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    // Other uses of %, including one at the very end, are copied as they stand. Index 36 with "2"
    // and "Table" gives "You can't have more than 2 Table window(s)".
    if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == 's' || t[i + 1] == 'd')) {
      // A placeholder without an argument prints nothing, and surplus arguments are ignored.
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else {
      out += t[i];
    }
  }
  return out.size() > 255 ? out.substr(0, 255) : out;
}

int32_t pv_message(void* window, int32_t kind, int32_t index, const std::vector<std::string>& args) {
  return zone_host().message(kind, index, args, zone_format(index, args));
}
