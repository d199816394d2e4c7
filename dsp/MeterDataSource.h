#pragma once

/** What a peak meter asks its source: the level of one channel, 0 to 1. Called on the
    message thread while the audio thread writes the levels. */
class MeterDataSource
{
public:
    virtual ~MeterDataSource() = default;
    virtual float getLevel (int channel) = 0;
};
