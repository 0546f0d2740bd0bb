/*
 * Shows a picture held in the widget, drawn unscaled from the top-left corner. SetPictureData
 * checks the class-name header, decodes the PNG that follows, and only then replaces the picture.
 */
#include "Image.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "PropertyValues.h"

namespace {
const std::string kPngClass = "TPortableNetworkGraphic";

class TImageWidget : public QWidget {
 public:
  QImage FPicture;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    // The painter clips to the widget, so a larger picture is cut off at the
    // control's edges.
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
  }
};

TImageWidget& Widget(const TImage& image) {
  return *static_cast<TImageWidget*>(image.Handle());
}
}  // namespace

TImage::TImage(TComponent* AOwner) : TControl(AOwner, new TImageWidget()) {
  Handle()->setFocusPolicy(Qt::NoFocus);
}

void TImage::SetPictureData(const std::string& Data) {
  if (Data.empty()) {
    throw Exception("Picture data is empty");
  }
  // The first byte is the length of the name: 23 for "TPortableNetworkGraphic". That needs at
  // least 24 bytes, and the size-prefixed file starts at offset 24.
  std::size_t nameLength = static_cast<unsigned char>(Data[0]);
  if (Data.size() < 1 + nameLength) {
    throw Exception("Picture data too short for its class name");
  }
  std::string className = Data.substr(1, nameLength);
  if (className != kPngClass) {
    throw Exception("Unknown picture class \"" + className + "\"");
  }
  std::string png = LengthPrefixedData(Data, 1 + nameLength);
  QImage picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                            static_cast<int>(png.size()), "PNG")) {
    throw Exception("Picture data is no readable PNG image");
  }
  // Any failure above leaves the old picture in place; update() schedules a repaint.
  Widget(*this).FPicture = std::move(picture);
  Handle()->update();
}

int TImage::PictureWidth() const {
  // This is 0 while no picture has been loaded.
  return Widget(*this).FPicture.width();
}

int TImage::PictureHeight() const {
  return Widget(*this).FPicture.height();
}

const TClassInfo& TImage::StaticClassInfo() {
  static const TClassInfo info{
      "TImage",
      &TControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TImage(owner); },
      {
          Property<TImage>("Picture.Data", TPropKind::Binary,
                           [](TImage& i, const TPropValue& v) { i.SetPictureData(v.Text); }),
      },
      {},
      {}};
  return info;
}
