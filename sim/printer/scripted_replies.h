// The scripted engine lives in the printer core now; this keeps the old
// include path working.
#pragma once

#include "printer/core/scripted_replies.h"
