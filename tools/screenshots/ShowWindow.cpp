// Shows the preferences window ("prefs") or the About window ("about"), for screenshots
// (tools/screenshots/screenshot-prefs.sh and screenshot-about.sh). The preferences window lists
// a made-up process list with drawn icons, so the picture does not depend on what runs. Runs
// until it is stopped.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <memory>

#include "agent/Globals.h"
#include "agent/windows/winAbout.h"
#include "agent/windows/winPrefs.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/fake/FakeProcessSource.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtBitmap.h"
#include "tools/screenshots/ShownServices.h"

namespace {
// A rounded square in `colour` with a white letter.
Bitmap DrawnIcon(QColor colour, char letter) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(4, 4, 56, 56, 12, 12);
  QFont font;
  font.setPixelSize(38);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QString(QChar(letter)));
  p.end();
  return FromQImage(image);
}

class ShowApp : public Application {
public:
  bool about = false;
  void Event_Open() override {
    if (about) {
      MajorVersion = 1;
      MinorVersion = 0;
      BugVersion = 0;
      NonReleaseVersion = 1;
      winAbout().Show();
    } else {
      winPrefs().Show();
    }
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  auto host = WireShownServices();
  auto processes = std::make_shared<FakeProcessSource>();
  processes->Add({"XTerm", true, true, nullptr, DrawnIcon(QColor(40, 40, 40), 'X')});
  processes->Add({"Panel", false, true, FakeProcessSource::Info(true, false), {}});
  processes->Add({"firefox", false, true, nullptr, DrawnIcon(QColor(230, 110, 20), 'f')});
  processes->Add({"Gimp", false, true, nullptr, DrawnIcon(QColor(90, 80, 60), 'G')});
  platform::services().processes = processes;
  Globals::g_DictInterval = New<IntervalDictionary>();
  Globals::g_DictInterval->SetValue("General", 30);
  ShowApp app;
  app.about = argc > 1 && std::strcmp(argv[1], "about") == 0;
  const int code = host->Run(app);
  Globals::g_DictInterval = nullptr;
  ReleaseMenuBar1();
  return code;
}
