#pragma once
#include <string>
#include <string_view>

/// Text of an XML element as the reader takes it: raw chunks between markup, with their
/// references decoded and their line ends made "\n", as XML defines; a character below code 32
/// but tab, line feed and carriage return, or a reference to a character XML cannot hold, is an
/// error and becomes U+FFFD.
struct XmlTextAppender {
  /// Whitespace written as it is is dropped (data: base64 text on lines of its own).
  bool dropBlanks = false;
  /// The first problem met: "" while all was well.
  std::string problem;

  /// Appends the raw text `raw`; an "&" that starts no complete reference stays as it is, as
  /// earlier versions wrote it.
  void Append(std::string& out, std::string_view raw);
  /// Appends the content of a CDATA section.
  void AppendLiteral(std::string& out, std::string_view raw);
};

/// Whether `text` may hold U+FFFE or U+FFFF, which XML cannot hold in any form: one quick look
/// at a whole document, so that only then its values are looked at one by one.
bool mayHoldNoncharacter(std::string_view text);
/// Replaces what XML cannot hold in `text` (bytes that are no part of UTF-8, U+FFFE, U+FFFF) by
/// U+FFFD; false when there was none.
bool replaceUnholdable(std::string& text);
/// The length of the text that `text` starts with up to the first "<" or character that does
/// not read as itself (a reference, a carriage return, a character below code 32 but tab and
/// line feed).
std::size_t plainTextLength(std::string_view text);
/// Appends `value` with every "&", "<" and ">" as a reference, and a carriage return, which XML
/// text would read as a line feed: with `ownLine` (data on lines of its own), every blank too.
/// What XML 1.0 cannot hold in any form (the characters below code 32 but tab, line feed and
/// carriage return, U+FFFE and U+FFFF) is written as U+FFFD, as the reader reads it.
void appendEscaped(std::string& out, std::string_view value, bool ownLine = false);
