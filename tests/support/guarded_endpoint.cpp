#include "support/guarded_endpoint.h"

GuardedEndpoint* GuardedEndpoint::s_pActive = nullptr;
