#include "store/plist.h"

#include <unistd.h>

#include <filesystem>

#include "platform/Shell.h"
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
  if (text.compare(0, 6, "bplist") == 0) {
    convertToText(source);
    text = TextInputStream::Open(savePath)->ReadAll();
  }
  // Save replaces this file: one that was not read cleanly is kept beside it first.
  const FolderItemRef target = isBinary ? org : savePath;
  if (!readDocument(text, source) && target->Path() == source->Path()) backupSource_ = source;
}

bool plist::readDocument(const std::string& text, const FolderItemRef& source) {
  const plistDict::RootStart start = plistDict::FindRoot(text);
  root->Load(nullptr, "root", start.found && start.array, nullptr, this, false);
  if (!start.found) {
    headers.insert(headers.end(), std::begin(kDefaultHeaders), std::end(kDefaultHeaders));
    error = true;
    errorMessage = "Not a plist file: " + source->AbsolutePath() + keptAs(source);
    return false;
  }
  readHeaders(text, start);
  const std::string problem = root->readRoot(text, start);
  if (!problem.empty()) {
    error = true;
    errorMessage = source->AbsolutePath() + ", " + problem + keptAs(source);
  }
  return problem.empty();
}

std::string plist::keptAs(const FolderItemRef& source) {
  return "; saving keeps the original as " + source->AbsolutePath() + ".bak";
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
}

// The binary source is read through an XML copy beside it, which `Save` writes and converts back.
// The copy's name holds the process number, so two programs never share it; copies of programs
// that are gone are deleted.
void plist::convertToText(const FolderItemRef& source) {
  isBinary = true;
  const std::filesystem::path folder = std::filesystem::absolute(source->Path()).parent_path();
  removeStaleCopies(folder, source->Name() + " temp");
  const FolderItemRef temp = New<FolderItem>(folder / (source->Name() + " temp " + std::to_string(getpid())));
  if (temp->Exists()) temp->Delete();
  source->CopyFileTo(*temp);
  Shell shell;
  shell.Execute("plutil -convert xml1 " + temp->ShellPath());
  org = source;
  savePath = temp;
}

// "NAME temp" of earlier versions, "NAME temp PID" of programs that have ended, and the
// converter's own temporary files of those (".NAME temp PID.PID.XXXXXX").
void plist::removeStaleCopies(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = item.path().filename().string();
    std::string_view name = file;
    if (name.starts_with('.')) name.remove_prefix(1);
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    if (!rest.empty() && !rest.starts_with(' ')) continue;
    if (!rest.empty() && !ProcessEnded(rest.substr(1, rest.find('.') - 1))) continue;
    std::filesystem::remove(item.path(), ec);
  }
}

// ---- Saving -----------------------------------------------------------------------------------

void plist::Save() { Save(false); }

void plist::Save(bool cleanup) {
  if (backupSource_) {
    WriteWholeFile(New<FolderItem>(backupSource_->Path().string() + ".bak"),
                   TextInputStream::Open(backupSource_)->ReadAll());
    backupSource_ = nullptr;
  }
  Ref<TextOutputStream> out = TextOutputStream::Create(savePath);
  for (const std::string& line : headers) out->WriteLine(line);
  root->Write(*out, 1);
  out->WriteLine(root->isArray ? "</array>" : "</dict>");
  // A file that began with its root has no plist element to close.
  if (plistElement_) out->WriteLine("</plist>");
  out->Close();
  if (isBinary && !replaceSource()) return;  // the XML copy keeps the changes
  if (cleanup) Cleanup();
}

// Converts the copy to binary and puts it in the source's place by rename, so the source is
// never gone before its replacement exists. A failed conversion leaves the source as it was.
bool plist::replaceSource() {
  Shell shell;
  shell.Execute("plutil -convert binary1 " + savePath->ShellPath());
  if (shell.ErrorCode() != 0) {
    error = true;
    errorMessage = "Could not convert " + savePath->AbsolutePath() + " to binary";
    return false;
  }
  WriteWholeFile(org, TextInputStream::Open(savePath)->ReadAll());
  return true;
}

void plist::Cleanup() {
  if (isBinary && savePath->Exists()) savePath->Delete();
}
