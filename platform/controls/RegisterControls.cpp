/*
 * Hands the class info of each of the module's nine control classes to the registry in a single
 * loop.
 */
#include "RegisterControls.h"

#include "Button.h"
#include "CheckBox.h"
#include "ClassRegistry.h"
#include "Edit.h"
#include "Form.h"
#include "Image.h"
#include "Label.h"
#include "Memo.h"
#include "Panel.h"
#include "Timer.h"

void RegisterControlClasses() {
  // Registering the same class again is a no-op in the registry.
  for (const TClassInfo* info :
       {&TForm::StaticClassInfo(), &TPanel::StaticClassInfo(), &TMemo::StaticClassInfo(),
        &TLabel::StaticClassInfo(), &TEdit::StaticClassInfo(), &TButton::StaticClassInfo(),
        &TCheckBox::StaticClassInfo(), &TImage::StaticClassInfo(), &TTimer::StaticClassInfo()}) {
    // Each StaticClassInfo call builds its static info on first use, so every entry exists by the
    // time it is registered.
    RegisterClass(*info);
  }
}
