#include "store/plist.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/TextStream.h"

namespace {
// The header of a new document.
const char* const kDefaultHeaders[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    ("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
    "<plist version=\"1.0\">",
    "<dict>",
};

}  // namespace

namespace {
// Where the value of the encoding named by the XML declaration at the start of `text` stands, as
// [first, last); both npos when there is none.
std::pair<std::size_t, std::size_t> declaredEncoding(std::string_view text) {
  constexpr std::pair<std::size_t, std::size_t> none{std::string_view::npos, std::string_view::npos};
  const std::size_t xml = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (text.compare(xml, 6, "<?xml ") != 0) return none;
  const std::size_t end = text.find("?>", xml);
  std::size_t at = text.find("encoding", xml);
  if (at == std::string_view::npos || at > end) return none;
  at = text.find_first_not_of(" \t", at + 8);
  if (at == std::string_view::npos || text[at] != '=') return none;
  at = text.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos || (text[at] != '"' && text[at] != '\'')) return none;
  const std::size_t close = text.find(text[at], at + 1);
  if (close == std::string_view::npos || close > end) return none;
  return {at + 1, close};
}

bool isLatin1(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "iso-8859-1" || lower == "iso_8859-1" || lower == "latin1" || lower == "latin-1";
}

// The store writes UTF-8 only: an XML declaration that names another encoding would make other
// readers misread or refuse any text beyond ASCII.
void declareUtf8(std::string& line) {
  const auto [first, last] = declaredEncoding(line);
  if (first != std::string::npos) line.replace(first, last - first, "UTF-8");
}
}  // namespace

plist::plist(const FolderItemRef& file) : plist(file, file) {}

plist::plist(const FolderItemRef& file, const FolderItemRef& defaultFile)
    : link_(std::make_shared<DocumentLink>(DocumentLink{this})) {
  try {
    Load(file, defaultFile);
  } catch (...) {
    link_->doc = nullptr;
    throw;
  }
}

// Nodes that outlive the document record nothing from now on; the XML copy of a binary source
// goes with the document.
plist::~plist() {
  link_->doc = nullptr;
  try {
    Cleanup();
  } catch (...) {
    // A copy that cannot be deleted now is cleaned by the next load of the source.
  }
}

// ---- Loading ----------------------------------------------------------------------------------

void plist::Load(const FolderItemRef& file, const FolderItemRef& defaultFile) {
  root = New<plistDict>();
  savePath = file;
  plistElement_ = true;
  const FolderItemRef source = file->Exists() ? file : defaultFile;
  if (!source->Exists()) {
    error = true;
    errorMessage = source->AbsolutePath() + " does not exist";
    headers.insert(headers.end(), std::begin(kDefaultHeaders), std::end(kDefaultHeaders));
    root->Load(nullptr, "root", false, nullptr, this, false);
    return;
  }
  std::string text = TextInputStream::Open(source)->ReadAll();
  std::string changed;
  if (text.compare(0, 6, "bplist") == 0) {
    changed = convertToText(source);
    text = TextInputStream::Open(savePath)->ReadAll();
  }
  source_ = source;
  // Text in Latin-1, as its declaration says, is read as such: the store keeps UTF-8.
  if (const auto [first, last] = declaredEncoding(text);
      first != std::string::npos && isLatin1(std::string_view(text).substr(first, last - first)))
    text = Latin1ToUtf8(text);
  std::string problem = readDocument(text);
  if (!changed.empty())
    problem = source->AbsolutePath() + ", the binary property list could not be kept exactly: " + changed +
              (problem.empty() ? "" : "; " + problem);
  if (problem.empty()) return;
  error = true;
  errorMessage = problem + keepOriginal();
}

// The problem that kept the text from being read in full; "" when it was.
std::string plist::readDocument(const std::string& text) {
  const plistDict::RootStart start = plistDict::FindRoot(text);
  root->Load(nullptr, "root", start.found && start.array, nullptr, this, false);
  if (!start.found) {
    headers.insert(headers.end(), std::begin(kDefaultHeaders), std::end(kDefaultHeaders));
    return "Not a plist file: " + source_->AbsolutePath();
  }
  readHeaders(text, start);
  const std::string problem = root->readRoot(text, start);
  return problem.empty() ? "" : source_->AbsolutePath() + ", " + problem;
}

void plist::RequireDictionary() {
  if (!root->isArray) return;
  headers.assign(std::begin(kDefaultHeaders), std::end(kDefaultHeaders));
  plistElement_ = true;
  root = New<plistDict>();
  root->Load(nullptr, "root", false, nullptr, this, false);
  error = true;
  errorMessage = source_->AbsolutePath() + ", the root is an array, not a dictionary" + keepOriginal();
}

// Save replaces the source when it is the document's own file: one that was not read in full is
// kept beside it first. The text for the message.
std::string plist::keepOriginal() {
  const FolderItemRef target = isBinary ? org : savePath;
  if (target->Path() != source_->Path()) return "";
  backupSource_ = source_;
  return "; saving keeps the original as " +
         backupFor(TextInputStream::Open(source_)->ReadAll())->AbsolutePath();
}

// "NAME.bak", else "NAME.bak.1", "NAME.bak.2"...: the first name that is free, or that holds
// `original` already as a file of its own. A link there is never followed and another backup is
// never replaced.
FolderItemRef plist::backupFor(const std::string& original) const {
  const std::string base = source_->Path().string() + ".bak";
  for (int n = 0; n < 1000; ++n) {
    const FolderItemRef candidate = New<FolderItem>(n == 0 ? base : base + "." + std::to_string(n));
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(candidate->Path(), ec);
    if (st.type() == std::filesystem::file_type::not_found) return candidate;
    if (st.type() == std::filesystem::file_type::regular &&
        std::filesystem::file_size(candidate->Path(), ec) == original.size() &&
        TextInputStream::Open(candidate)->ReadAll() == original)
      return candidate;
  }
  throw IOException("Cannot keep the original of " + source_->AbsolutePath() + ": " + base +
                    " and the next 999 names are taken");
}

// Writes the kept original under its name unless that name holds it already; a name taken since
// the load moves it on to the next free one.
void plist::writeBackup() {
  const std::string original = TextInputStream::Open(backupSource_)->ReadAll();
  for (;;) {
    const FolderItemRef backup = backupFor(original);
    if (std::filesystem::exists(std::filesystem::symlink_status(backup->Path()))) break;
    try {
      WriteNewFile(backup, original);
      break;
    } catch (const IOException& err) {
      if (err.ErrorNumber != EEXIST) throw;
    }
  }
  backupSource_ = nullptr;
}

// The lines before the root "<dict>" are kept as they stand when that tag has a line of its own,
// as every file the store writes has it; other layouts get the usual header.
void plist::readHeaders(const std::string& text, const plistDict::RootStart& start) {
  const std::string_view rest = std::string_view(text).substr(start.body);
  const bool ownLine = !start.array && !start.empty && (start.start == 0 || text[start.start - 1] == '\n') &&
                       (rest.empty() || rest.starts_with('\n') || rest.starts_with("\r\n"));
  if (!ownLine) {
    headers.insert(headers.end(), std::begin(kDefaultHeaders), std::end(kDefaultHeaders) - 1);
    headers.push_back(start.array ? "<array>" : "<dict>");
    return;
  }
  plistElement_ = start.inPlist;
  Ref<TextInputStream> lines = TextInputStream::FromText(text.substr(0, start.body));
  while (!lines->Eof()) {
    std::string_view line = lines->ReadLineView();
    while (line.ends_with('\r')) line.remove_suffix(1);  // of any line end with carriage returns
    headers.emplace_back(line);
  }
  if (!headers.empty()) declareUtf8(headers.front());
}

namespace {
// The last line the converter said.
std::string lastLine(const Shell& shell) {
  std::string_view said = shell.Result();
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.remove_suffix(1);
  return std::string(said.substr(said.find_last_of('\n') + 1));
}

// How the converter ended: its exit status, or the signal that killed it.
std::string converterEnd(const Shell& shell) {
  if (shell.Signal() != 0)
    return "plutil was killed by signal " + std::to_string(shell.Signal()) + " (" +
           strsignal(shell.Signal()) + ")";
  return "plutil ended with status " + std::to_string(shell.ErrorCode());
}

// The converter's status when it converted with changes, which it lists one a line.
constexpr int kConvertedWithChanges = 3;
// The most changes a message lists.
constexpr int kChangesTold = 5;

// The changes the converter listed, joined for a message.
std::string changesText(const std::string& said) {
  std::string out;
  int count = 0;
  for (std::size_t at = 0; at < said.size();) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    if (end > at && ++count <= kChangesTold) out += (out.empty() ? "" : "; ") + said.substr(at, end - at);
    at = end + 1;
  }
  if (count > kChangesTold) out += "; and " + std::to_string(count - kChangesTold) + " more";
  return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}
}  // namespace

// The binary source is read through an XML copy beside it, which `Save` writes and converts back.
// The copy's name holds the process number, so two programs never share it; copies of programs
// that are gone are deleted. A conversion that fails leaves no copy and the source untouched, and
// raises the I/O exception: nothing of it was read, so nothing may be saved over it. The changes
// that the converter had to make are returned for the message.
std::string plist::convertToText(const FolderItemRef& source) {
  isBinary = true;
  const std::filesystem::path folder = std::filesystem::absolute(source->Path()).parent_path();
  const std::string prefix = source->Name() + " temp ";
  removeStaleCopies(folder, prefix);
  const FolderItemRef temp = New<FolderItem>(folder / (prefix + std::to_string(getpid())));
  if (temp->Exists()) temp->Delete();
  const auto cannotConvert = [&](const std::string& reason, int errorNumber) {
    std::error_code ec;
    std::filesystem::remove(temp->Path(), ec);
    return IOException("Cannot read " + source->AbsolutePath() +
                           ": the binary property list could not be converted: " + reason,
                       errorNumber);
  };
  try {
    source->CopyFileTo(*temp);
  } catch (const IOException& err) {
    throw cannotConvert(err.Message, err.ErrorNumber);
  }
  Shell shell;
  // exec: the converter itself is the child that ends with the program.
  shell.Execute("exec plutil -convert xml1 " + temp->ShellPath() + " 2>&1");
  org = source;
  savePath = temp;
  if (shell.ErrorCode() == 0) return "";
  if (const std::string changes = changesText(shell.Result());
      shell.ErrorCode() == kConvertedWithChanges && !changes.empty())
    return changes;
  std::string said = lastLine(shell);
  replaceAll(said, temp->AbsolutePath(), source->AbsolutePath());
  const IOException failed = cannotConvert(converterEnd(shell) + (said.empty() ? "" : ": " + said), 0);
  removeStaleCopies(folder, prefix);  // what a killed converter left
  throw failed;
}

// Copies "NAME temp PID" of programs that have ended, and the converter's temporary files of
// copies (".NAME temp PID.PID.XXXXXX"). Names of any other form are the user's.
void plist::removeStaleCopies(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = item.path().filename().string();
    std::string_view name = file;
    if (name.starts_with('.')) name.remove_prefix(1);
    if (!name.starts_with(prefix)) continue;
    const std::string_view copy = name.substr(0, name.find('.', prefix.size()));
    const std::string_view pid = copy.substr(prefix.size());
    const bool pidForm =
        !pid.empty() && pid[0] != '0' && pid.find_first_not_of("0123456789") == std::string_view::npos;
    const bool stale = name.size() == copy.size() ? file == name && ProcessEnded(pid)
                                                  : pidForm && IsStaleTemporaryName(file, copy);
    if (stale) std::filesystem::remove(item.path(), ec);
  }
}

// ---- Saving -----------------------------------------------------------------------------------

void plist::Save() { Save(false); }

void plist::Save(bool cleanup) {
  error = false;
  errorMessage.clear();
  if (backupSource_) writeBackup();
  Ref<TextOutputStream> out = TextOutputStream::Create(savePath);
  for (const std::string& line : headers) out->WriteLine(line);
  root->Write(*out, 1);
  out->WriteLine(root->isArray ? "</array>" : "</dict>");
  // A file that began with its root has no plist element to close.
  if (plistElement_) out->WriteLine("</plist>");
  out->Close();
  if (isBinary) {
    copyHoldsChanges_ = true;
    replaceSource();
  }
  if (cleanup) Cleanup();
}

namespace {
// What the converter said last, or how it ended.
std::string converterReason(const Shell& shell) {
  const std::string said = lastLine(shell);
  return said.empty() ? converterEnd(shell) : said;
}
}  // namespace

// Converts the copy to binary and puts it in the source's place by rename, so the source is
// never gone before its replacement exists. When the converter refuses the text, the XML text
// replaces the source instead: the changes are kept and the failure is recorded.
void plist::replaceSource() {
  Shell shell;
  shell.Execute("exec plutil -convert binary1 " + savePath->ShellPath() + " 2>&1");
  try {
    WriteWholeFile(org, TextInputStream::Open(savePath)->ReadAll());
  } catch (const IOException& err) {
    throw IOException(err.Message + "; the changes are kept in " + keepChanges()->AbsolutePath(),
                      err.ErrorNumber);
  }
  copyHoldsChanges_ = false;
  if (shell.ErrorCode() == 0) return;
  error = true;
  errorMessage = "Cannot convert " + org->AbsolutePath() + " to binary: " + converterReason(shell) +
                 "; it was saved as XML text";
}

// The copy that holds changes the source could not take gets a lasting name beside it, which
// no clean-up deletes: the first free "NAME.unsaved", "NAME.unsaved.1", ... Nothing of that name
// is replaced and no link there is followed. Where no such name can be taken, the copy stays.
FolderItemRef plist::keepChanges() {
  const std::string base = (savePath->Path().parent_path() / (org->Name() + ".unsaved")).string();
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? base : base + "." + std::to_string(n);
    if (PutInPlaceOfNothing(savePath->Path(), name)) {
      copyHoldsChanges_ = false;
      return New<FolderItem>(name);
    }
    if (errno != EEXIST) break;
  }
  return savePath;
}

void plist::Cleanup() {
  if (isBinary && !copyHoldsChanges_ && savePath->Exists()) savePath->Delete();
}
