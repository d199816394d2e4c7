#pragma once

#include "processor/LockFreeRing.h"

#include <cstdint>

/** Where a patch regeneration stands. */
enum GambleState : std::int32_t
{
    Requested = 0,   // taken from the queue; the fade has not started
    FadingOut = 1,   // waiting until the engine and the input are silent
    Done = 2         // no regeneration in progress
};

/** A request to draw a new patch from a seed; always copied whole. */
struct GambleRequest
{
    float seed = 0.0f;
    GambleState state = Done;
};

/** Generation requests on their way to the audio thread: 25 slots, at most 24 waiting, a push
    into a full queue is dropped. The dice (message thread) and a state load (the host's thread)
    may push at the same moment; the audio thread pops without ever waiting. */
class GambleQueue : public LockFreeRing<GambleRequest, 25>
{
};
