#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The state tree property that holds the dice seed (-1 or absent: no seed). The processor and
    the editor share this one object. */
inline const juce::Identifier gambleIdProperty { "gamble_id" };

/** The component property in which a control keeps the identifier of the host parameter it
    stands for. */
inline const juce::Identifier compParamIdProperty { "COMP_PARAM_ID" };
