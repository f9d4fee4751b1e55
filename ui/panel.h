// TPanel: a container with a raised one-pixel bevel; its children align inside the bevel.
#pragma once

#include "ui/control.h"

namespace noruteka {

class TPanel : public TWinControl {
public:
  explicit TPanel(TWinControl& parent);
  // The panel less its one-pixel bevel on every side.
  TRect AlignRect() const override;

  static constexpr int kBevelWidth = 1;
};

}  // namespace noruteka
