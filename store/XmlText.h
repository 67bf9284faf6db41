#pragma once
#include <string>
#include <string_view>

/// Appends the character or entity reference at the start of `text` ("&...;") to `out` and
/// returns its length; 0 (and nothing appended) when `text` starts no reference.
std::size_t appendReference(std::string& out, std::string_view text);
/// Appends `raw` with its references decoded; an "&" that starts none stays as it is.
void appendDecoded(std::string& out, std::string_view raw);
/// Appends `value` with "<" and ">" escaped, every "&" that would read as a reference, and the
/// characters below code 32 that the reader would take as line breaks or indentation: every one
/// when the value stands on lines of its own (data), else carriage returns and those that begin
/// a line.
void appendEscaped(std::string& out, std::string_view value, bool ownLine = false);
