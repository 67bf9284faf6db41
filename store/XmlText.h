#pragma once
#include <string>
#include <string_view>

/// Text of an XML element as the reader takes it: raw chunks between markup, with their
/// references decoded and their line ends made "\n", as XML defines; a NUL byte (an error, as
/// other control characters) becomes U+FFFD.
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

/// The length of the text that `text` starts with up to the first "<" or character that does
/// not read as itself (a reference, a carriage return, a character below code 32 but tab and
/// line feed).
std::size_t plainTextLength(std::string_view text);
/// Appends `value` with every "&", "<" and ">" as a reference, and the characters below code 32
/// that XML text would not keep as they are (a carriage return, and all but tab and line feed):
/// with `ownLine` (data on lines of its own), every blank and character below code 32. NUL,
/// which XML cannot hold in any form, is written as U+FFFD.
void appendEscaped(std::string& out, std::string_view value, bool ownLine = false);
