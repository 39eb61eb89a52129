// Tests of unitsum_kernel against the test host.
#include "mex.h"

#include <gtest/gtest.h>
