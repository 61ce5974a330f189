#pragma once

namespace nuv
{

/** What the main view may ask of the window it lives in. The window implements it and hands it to
    the view once; the view keeps a plain pointer, since the window outlives it.
*/
class WindowControl
{
public:
    virtual ~WindowControl() = default;

    virtual void setPinned (bool shouldBeOnTop) = 0;
    virtual bool isPinned() const = 0;
    virtual void setDocked (bool shouldBeDocked) = 0;
    virtual bool isDocked() const = 0;
    virtual void setBig (bool shouldBeBig) = 0;
    virtual void requestClose() = 0;
};

} // namespace nuv
