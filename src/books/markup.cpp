/*
 * Packs markup events into one byte string and plays such a string back into a sink. The recorder
 * writes a kind byte and NUL-ended fields for each event; replay cuts the string at those NULs and
 * passes on views into it, without copying. A stack of open elements lets replay check each end
 * and close what remains.
 */
#include "books/markup.h"

#include <vector>

namespace kwimport {

std::string_view LocalName(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void MarkupRecorder::Field(std::string_view s) {
  for (char c : s) {
    // A raw NUL would end the field early, and the bytes after it would be read as new records.
    if (c == '\0') events_ += "\xEF\xBF\xBD";
    else events_ += c;
  }
  events_ += '\0';
}

void MarkupRecorder::Start(std::string_view name, std::span<const MarkupAttribute> attributes) {
  events_ += '\x01';
  Field(name);
  for (const MarkupAttribute& a : attributes) {
    events_ += '\x02';
    Field(a.name);
    Field(a.value);
  }
}

void MarkupRecorder::End(std::string_view name) {
  events_ += '\x03';
  Field(name);
}

void MarkupRecorder::Text(std::string_view text) {
  if (text.empty()) return;
  events_ += '\x04';
  Field(text);
}

bool ReplayMarkup(std::string_view events, MarkupSink* sink) {
  size_t at = 0;
  auto field = [&](std::string_view* out) {
    size_t end = events.find('\0', at);
    if (end == std::string_view::npos) return false;
    *out = events.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::vector<std::string_view> open;
  std::vector<MarkupAttribute> attributes;
  bool ok = true;
  while (ok && at < events.size()) {
    char kind = events[at++];
    std::string_view name, value;
    if (kind == '\x01') {
      if (!field(&name)) { ok = false; break; }
      attributes.clear();
      while (at < events.size() && events[at] == '\x02') {
        ++at;
        MarkupAttribute a;
        if (!field(&a.name) || !field(&a.value)) { ok = false; break; }
        attributes.push_back(a);
      }
      // The break above leaves only the attribute loop; this one stops an element with a cut-off
      // attribute from reaching the sink or the stack.
      if (!ok) break;
      open.push_back(name);
      sink->Start(name, attributes);
    } else if (kind == '\x03') {
      // Writers give balanced streams: an end of another element is a fault.
      if (!field(&name) || open.empty() || open.back() != name) { ok = false; break; }
      sink->End(name);
      open.pop_back();
    } else if (kind == '\x04') {
      if (!field(&value)) { ok = false; break; }
      sink->Text(value);
    } else {
      // An attribute record that doesn't directly follow its element's start or another attribute
      // ends up here too.
      ok = false;
    }
  }
  while (!open.empty()) {
    sink->End(open.back());
    open.pop_back();
  }
  return ok;
}

}  // namespace kwimport
