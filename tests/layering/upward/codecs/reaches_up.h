// A codec that reaches up into the component: the include check must refuse it.
#include "component/csstslv.h"
