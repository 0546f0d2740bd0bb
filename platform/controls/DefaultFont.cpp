#include "DefaultFont.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

void ApplyDefaultLook() {
  // A desktop theme's style would bring its own metrics (indicator sizes,
  // margins) and spoil the fit; Fusion is built into Qt everywhere.
  if (QStyle* style = QStyleFactory::create(kDefaultStyle)) {
    QApplication::setStyle(style);
  }
  QFont font(kDefaultFontFamily);
  font.setPixelSize(kDefaultFontPixelSize);
  QApplication::setFont(font);
}
