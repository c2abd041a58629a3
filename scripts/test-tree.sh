# Sourced by the scripts that configure the test tree (build/test), so that
# they configure it alike: AddressSanitizer and UndefinedBehaviorSanitizer on,
# line tables only (all the sanitizer reports need; full debug info would make
# the build a tenth slower), and clang where it is installed, which builds
# this tree in about 60 % of GCC's time; GCC stands in where clang is missing.
TEST_TREE_FLAGS=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBILVARO_SANITIZE=ON -DBILVARO_BUILD_TESTS=ON)
if command -v clang++ >/dev/null 2>&1; then
  TEST_TREE_FLAGS+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
