// A picture is drawn at its own size from the top-left corner, cut off by
// the control, never scaled.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "Form.h"
#include "Image.h"
#include "Support.h"

namespace {

// Every pixel has its own colour, so any scaling or shift shows.
QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y, qRgb(x, y * 9, (x * 7 + y) % 256));
    }
  }
  return image;
}

TEST(Image, DrawnUnscaledFromTheTopLeftAndClippedToTheControl) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetBounds(0, 0, 454, 64);
  auto* image = new TImage(form.get());
  image->SetParent(form.get());
  image->SetBounds(216, 8, 224, 25);
  QImage picture = Pattern(220, 26);
  SetProp(*image, "Picture.Data", StringValueOf(PictureData(picture), TPropKind::Binary));
  EXPECT_EQ(image->PictureWidth(), 220);
  EXPECT_EQ(image->PictureHeight(), 26);
  form->Show();
  QImage shown = image->Handle()->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(224, 25));
  int mismatches = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 220; ++x) {
      if (shown.pixel(x, y) != picture.pixel(x, y)) {
        ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The four columns right of the picture show the background, not a
  // stretched picture.
  for (int y = 0; y < 25; ++y) {
    EXPECT_EQ(shown.pixel(222, y), shown.pixel(222, 0));
  }
  EXPECT_NE(shown.pixel(221, 3), picture.pixel(219, 3));
}

TEST(Image, RefusesDataItCannotShow) {
  TComponentPtr<TImage> image(new TImage(nullptr));
  std::string good = PictureData(Pattern(4, 4));
  std::string otherClass = good;
  otherClass[1] = 'X';
  std::string truncated = good.substr(0, good.size() - 10);
  std::string notPng = good;
  notPng[1 + 23 + 4 + 1] = 'X';  // spoils the PNG signature
  for (const std::string& data :
       {std::string(), otherClass, truncated, notPng, good.substr(0, 10)}) {
    EXPECT_THROW(image->SetPictureData(data), Exception);
  }
  image->SetPictureData(good);
  EXPECT_EQ(image->PictureWidth(), 4);
}

}  // namespace
