#pragma once

#include <cstdint>

namespace cmachine::testing
{

/** Holds a UDP port on every interface, as another program would: bound
    without any reuse option. Released when this object goes away. */
class UdpPortHolder
{
public:
    explicit UdpPortHolder (int port);
    ~UdpPortHolder();

    UdpPortHolder (const UdpPortHolder&) = delete;
    UdpPortHolder& operator= (const UdpPortHolder&) = delete;

    /** Whether the port could be bound, i.e. nobody else held it. */
    bool isHeld() const noexcept { return held; }

private:
    std::intptr_t handle;
    bool held = false;
};

} // namespace cmachine::testing
