// Entry point of munch-lanes.
#include "app/App.h"

int main(int argc, char** argv) {
    return munch::RunGuarded([&] { return munch::RunApp(argc, argv); });
}
