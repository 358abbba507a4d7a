// Test.h for the test programs that link Qt Widgets.
#include "Widgets.h"

#include <QtCore/QTemporaryDir>
