// Markup as a stream of events: an element's start (with its attributes),
// its end, and text. The reading rules (html_text.h, epub.h) consume these
// events; the parsers that make them are the native ones (gumbo, expat) or
// the browser's DOM, whose walk reaches the rules in the compact form below.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kwimport {

struct MarkupAttribute {
  std::string_view name;   // local name: any namespace prefix dropped
  std::string_view value;
};

// What a parser hands the rules. Element names are whole, as written in XML
// and in lower case in HTML ("o:p" is no HTML p; readers of XML files take
// LocalName); attribute names come without their namespace prefixes. Every Start has
// its End, in document order; text comes in as many pieces as the parser
// likes. The views are valid for the call only.
class MarkupSink {
 public:
  virtual ~MarkupSink() = default;
  virtual void Start(std::string_view name, std::span<const MarkupAttribute> attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;
};

// The local part of a qualified name ("epub:type" -> "type").
std::string_view LocalName(std::string_view name);

// The compact form: records one after another, each a kind byte and its
// fields, every field ended by a NUL byte:
//   0x01 NAME            an element starts; its attributes follow as
//   0x02 NAME VALUE      one record each;
//   0x03 NAME            an element ends;
//   0x04 TEXT            text.
// Fields hold no NUL (the parsers give none; writers replace one by U+FFFD).
class MarkupRecorder : public MarkupSink {
 public:
  void Start(std::string_view name, std::span<const MarkupAttribute> attributes) override;
  void End(std::string_view name) override;
  void Text(std::string_view text) override;
  const std::string& events() const { return events_; }
  std::string Take() { return std::move(events_); }

 private:
  void Field(std::string_view s);
  std::string events_;
};

// Hands the events of `events` (the compact form) to `sink`. False when
// `events` is not in the compact form or not balanced (an end that is not the
// innermost open element's): the events before the fault have been handed
// on, and what was open then is closed, so the sink always sees a balanced
// stream.
bool ReplayMarkup(std::string_view events, MarkupSink* sink);

}  // namespace kwimport
