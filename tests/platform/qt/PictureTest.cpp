/*
 * Checks how a Picture combines its image with its mask, how a masked picture draws onto another
 * one, and how pictures are read from files. Pictures are filled by stretching a one-pixel image
 * made by Solid. Composed applies the mask: black keeps a pixel, white hides it and grey gives
 * partial alpha. Open needs TestApp and returns null for a missing or unreadable file.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/qt/Picture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestEnv.h"

namespace {
// Builds a w-by-h ARGB image filled with one color.
QImage Solid(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(c);
  return image;
}
}  // namespace

TEST(Picture, AMaskHidesWhereItIsWhiteAndShowsWhereItIsBlack) {
  auto pic = NewPicture(3, 1);
  pic->GetGraphics()->DrawImage(Solid(1, 1, Qt::blue), 0, 0, 3, 1);
  EXPECT_EQ(pic->Composed().pixelColor(0, 0), QColor(Qt::blue));

  // A new mask lets everything show.
  auto mask = pic->Mask();
  EXPECT_EQ(pic->Composed().pixelColor(1, 0).alpha(), 255);

  QImage stripes(3, 1, QImage::Format_ARGB32);
  stripes.setPixelColor(0, 0, Qt::black);
  stripes.setPixelColor(1, 0, QColor(128, 128, 128));
  stripes.setPixelColor(2, 0, Qt::white);
  mask->GetGraphics()->DrawPicture(New<Picture>(stripes), 0, 0);
  const QImage out = pic->Composed();
  EXPECT_EQ(out.pixelColor(0, 0).alpha(), 255);
  // Grey 128 gives an alpha near 255 - 128 = 127, so the mask scales alpha by how dark it is.
  EXPECT_NEAR(out.pixelColor(1, 0).alpha(), 127, 1);
  EXPECT_EQ(out.pixelColor(2, 0).alpha(), 0);
  // The mask changes only alpha; a visible pixel keeps its full blue.
  EXPECT_EQ(out.pixelColor(0, 0).blue(), 255);
}

TEST(Picture, DrawingAMaskedPictureLetsTheBackgroundShowThrough) {
  auto icon = NewPicture(2, 1);
  icon->GetGraphics()->DrawImage(Solid(1, 1, Qt::red), 0, 0, 2, 1);
  QImage half(2, 1, QImage::Format_ARGB32);
  half.setPixelColor(0, 0, Qt::black);
  half.setPixelColor(1, 0, Qt::white);
  icon->Mask()->GetGraphics()->DrawPicture(New<Picture>(half), 0, 0);

  auto target = NewPicture(2, 1);
  target->GetGraphics()->DrawImage(Solid(1, 1, Qt::green), 0, 0, 2, 1);
  target->GetGraphics()->DrawPicture(icon, 0, 0);
  // Drawing a null picture leaves the target unchanged.
  target->GetGraphics()->DrawPicture(nullptr, 0, 0);
  EXPECT_EQ(target->Image().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(target->Image().pixelColor(1, 0), QColor(Qt::green));
}

TEST(Picture, OpenReadsAFileOrGivesNil) {
  TestApp();
  TempHome home;
  const auto path = home.root / "icon.png";
  ASSERT_TRUE(Solid(4, 3, Qt::red).save(QString::fromStdString(path.string())));
  auto pic = Picture::Open(FolderItem(path));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Width(), 4);
  EXPECT_EQ(pic->Height(), 3);
  // A missing file and a file whose content is not an image both give a null result.
  EXPECT_FALSE(Picture::Open(FolderItem(home.root / "missing.jpg")));
  WriteFileText(home.root / "broken.jpg", "not a picture");
  EXPECT_FALSE(Picture::Open(FolderItem(home.root / "broken.jpg")));
}
