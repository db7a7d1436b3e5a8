// The guide page of the slide page's help: numbered steps with small sketches of the screens they describe.
#pragma once

#include <QImage>

namespace genimages {

// The page w pixels wide, as tall as its steps need.
QImage guidePage(int w);

} // namespace genimages
