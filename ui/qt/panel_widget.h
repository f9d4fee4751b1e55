// The QFrame of a panel: a raised bevel over the button face, known to the accessibility factory.
#pragma once

#include <QFrame>

namespace noruteka::qt {

// A raised one-pixel bevel in the palette's light and dark 3-D colours, over the button face;
// it never takes the focus. Owned by its parent widget.
class PanelWidget final : public QFrame {
public:
  explicit PanelWidget(QWidget* parent);
};

}  // namespace noruteka::qt
