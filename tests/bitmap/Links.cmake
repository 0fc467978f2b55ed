# pixman serves as the compositing oracle of the blend routines.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(${test_target} PRIVATE PkgConfig::PIXMAN)
