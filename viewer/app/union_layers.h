// The union tool's view of the layer table: which shown layers take part, and the token each
// gives in the Boolean program's layer expressions.
#pragma once

#include <cstddef>

// Shown layers with a path, members of multi-file layers not counted.
int sizCountVisibleLayers();
int sizCountOutputLayers();

// Layer tokens. Without a buffer (modes 0 and -1) only tells whether the layer is skipped: a
// member is skipped in modes 0 and 1, mode -1 also skips a scratch layer. With a buffer
// (modes 0 and 1) writes the layer's token followed by those of its shown members: mode 1
// "p<n>;", mode 0 "+<n>" or "-<n>" by polarity (swapped with Reversal on); a scratch layer
// itself gives an empty token. 1 when skipped, 0 when taken.
int sizBuildBoolLayerList(int layer, char *buffer, size_t size, int mode);
