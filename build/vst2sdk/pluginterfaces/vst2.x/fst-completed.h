// FST, Debian's GPL-3+ clean-room definitions of the 2.4 plug-in interface, completed by the
// number of one host request that its version 0.122 leaves unknown and that the plug-in sends.
#pragma once

// FST numbers a request it does not know far above the real ones, where no host looks for it.
// Its placeholder goes under another name, and the request's own name takes the number hosts
// answer to.
#define audioMasterUpdateDisplay fstPlaceholderAudioMasterUpdateDisplay
#include <pluginterfaces/fst/aeffectx.h>
#undef audioMasterUpdateDisplay

// Asks the host to refresh what it shows of the plug-in; hosts that track unsaved changes take
// it as a change of the project.
static const AudioMasterOpcodesX audioMasterUpdateDisplay = (AudioMasterOpcodesX) 42;
