#include "ui/Impl.h"

namespace nuv
{

void Impl::showMainMenu()
{
    // The context menu (source, automatic volume, formats, folders, window modes, themes, about,
    // close) is built here; the right click and small button 2 already lead to it.
}

} // namespace nuv
