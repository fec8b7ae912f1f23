#pragma once

#include <functional>

namespace cmachine
{

class CPlugin;

/** One host parameter as an editor control reaches it, after JUCE's
    ParameterAttachment: the control reads the plain value, writes it on the
    editor's behalf, and brackets a drag with a user gesture. Every write of
    the editor goes through one, so that the change source and the gestures
    are decided in one place. Message thread.

    The parameter may be chosen anew at each call: the position sliders edit
    whichever of the two position triples is active. */
class ParameterBinding
{
public:
    using IndexSource = std::function<int()>;

    ParameterBinding (CPlugin& processor, int parameterIndex);
    ParameterBinding (CPlugin& processor, IndexSource parameterIndex);

    /** Ends a gesture that is still open: a control closed mid-drag gets no
        release, and the host would see a touch that never ends. */
    ~ParameterBinding();

    ParameterBinding (const ParameterBinding&) = delete;
    ParameterBinding& operator= (const ParameterBinding&) = delete;

    int getIndex() const;
    float getValue() const;

    /** Writes the plain value on behalf of the editor. Outside a user
        gesture the parameter opens a gesture of its own, which closes nine
        ticks after the last change. */
    void setValue (float plainValue);

    /** Opens a user gesture on the parameter, as a drag starts; only a float
        parameter has one. The gesture stays on this parameter until it ends,
        even if the active triple changes meanwhile. */
    void beginGesture();
    void endGesture();

    /** A change the host hears whole, as one step of a key: begin, the
        value, end. */
    void setValueAsCompleteGesture (float plainValue);

private:
    CPlugin& processor;
    IndexSource index;
    int gestureIndex = noGesture;

    static constexpr int noGesture = -1;
};

} // namespace cmachine
