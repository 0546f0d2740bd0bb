#pragma once

// TImage: shows a picture at its own size from the control's top-left
// corner, clipped to the control; never scaled or centred.

#include <string>

#include "Control.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);

  // Picture.Data as stored: the picture class name as a short string (one
  // length byte, then the name), the 32-bit little-endian size, then the
  // picture file. Only "TPortableNetworkGraphic" (a PNG file) is known.
  // Raises Exception for another class or data that is no readable PNG.
  void SetPictureData(const std::string& Data);

  int PictureWidth() const;
  int PictureHeight() const;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};
