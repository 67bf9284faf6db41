#include "store/plist.h"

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

// Nodes that outlive the document record nothing from now on.
plist::~plist() { link_->doc = nullptr; }

// ---- Loading ----------------------------------------------------------------------------------

void plist::Load(const FolderItemRef& file, const FolderItemRef& defaultFile) {
  root = New<plistDict>();
  savePath = file;
  const FolderItemRef source = file->Exists() ? file : defaultFile;
  if (!source->Exists()) {
    error = true;
    errorMessage = source->AbsolutePath() + " does not exist";
    headers.insert(headers.end(), std::begin(kDefaultHeaders), std::end(kDefaultHeaders));
    root->Load(nullptr, "root", false, nullptr, this, false);
    return;
  }
  Ref<TextInputStream> stream = TextInputStream::Open(source);
  const bool empty = stream->Eof();
  const std::string first = stream->ReadLine();
  bool found;
  if (first.compare(0, 6, "bplist") == 0) {
    stream->Close();
    convertToText(source);
    stream = TextInputStream::Open(savePath);
    found = readHeaders(*stream, nullptr);
  } else {
    found = readHeaders(*stream, empty ? nullptr : &first);
  }
  // A file that is no property list still gets a usable root.
  root->Load(stream, "root", false, nullptr, this, found);
  if (!found) {
    error = true;
    errorMessage = "Not a plist file";
  }
  stream->Close();
}

// The binary source is read through an XML copy beside it, which `Save` writes and converts back.
void plist::convertToText(const FolderItemRef& source) {
  isBinary = true;
  const FolderItemRef temp = source->Parent()->Child(source->Name() + " temp");
  if (temp->Exists()) temp->Delete();
  source->CopyFileTo(*temp);
  Shell shell;
  shell.Execute("plutil -convert xml1 " + temp->ShellPath());
  org = source;
  savePath = temp;
}

// Header lines are every line up to and including the first that reads exactly "<dict>".
bool plist::readHeaders(TextInputStream& in, const std::string* firstLine) {
  if (firstLine) {
    headers.push_back(*firstLine);
    if (*firstLine == "<dict>") return true;
  }
  while (!in.Eof()) {
    headers.push_back(in.ReadLine());
    if (headers.back() == "<dict>") return true;
  }
  return false;
}

// ---- Saving -----------------------------------------------------------------------------------

void plist::Save() { Save(false); }

void plist::Save(bool cleanup) {
  Ref<TextOutputStream> out = TextOutputStream::Create(savePath);
  for (const std::string& line : headers) out->WriteLine(line);
  root->Write(*out, 1);
  out->WriteLine("</dict>");
  out->WriteLine("</plist>");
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
