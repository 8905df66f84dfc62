// Everything of the math module in one include: vectors, rotations and scalar helpers,
// colours, keyed curves, their JSON forms, and number formatting and parsing.
#pragma once

#include "platform/math/color.h"
#include "platform/math/curve.h"
#include "platform/math/format.h"
#include "platform/math/json.h"
#include "platform/math/vector.h"
