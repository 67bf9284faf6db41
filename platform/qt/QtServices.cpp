#include "platform/qt/QtServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include "platform/qt/DestroyedFromOutside.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/RootPropertyEvents.h"

void QtMessageBox::MsgBox(const std::string& text) {
  QMessageBox box;
  box.setWindowTitle(QtApplicationHost::kDisplayName);
  box.setTextFormat(Qt::PlainText);  // texts may come from the network
  box.setText(QString::fromStdString(text));
  box.setIcon(QMessageBox::NoIcon);
  // A box that another X client destroys is answered as by its escape button, its only one;
  // else its modal loop would wait for good.
  const DestroyedFromOutside watch(&box, [&box] { box.close(); });
  box.exec();
}

std::string QtClipboard::Text() const {
  RootPropertyEvents::Needed forTheServerTime;
  return QGuiApplication::clipboard()->text().toStdString();
}

void QtClipboard::SetText(const std::string& text) {
  RootPropertyEvents::Needed forTheServerTime;
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtUrlOpener::ShowURL(const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}
