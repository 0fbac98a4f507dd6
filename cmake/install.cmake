# What `cmake --install <build> --prefix PREFIX` puts in place: the five programs, their
# manual pages, and an example installation that a system operator copies and adapts.
include(GNUInstallDirs)

install(TARGETS vek vekpost vekmail vekcat veked RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES
  ${CMAKE_SOURCE_DIR}/man/vek.1
  ${CMAKE_SOURCE_DIR}/man/vekpost.1
  ${CMAKE_SOURCE_DIR}/man/vekmail.1
  ${CMAKE_SOURCE_DIR}/man/vekcat.1
  ${CMAKE_SOURCE_DIR}/man/veked.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/man/vek.ctl.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

install(FILES
  ${CMAKE_SOURCE_DIR}/examples/Vek.Ctl
  ${CMAKE_SOURCE_DIR}/examples/newsgroups
  ${CMAKE_SOURCE_DIR}/examples/local
  ${CMAKE_SOURCE_DIR}/examples/Feeds
  ${CMAKE_SOURCE_DIR}/examples/User.Def
  ${CMAKE_SOURCE_DIR}/examples/Join.Def
  ${CMAKE_SOURCE_DIR}/examples/default.sig
  ${CMAKE_SOURCE_DIR}/examples/mailsig.def
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vek/example)
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/VEK.BBS
  ${CMAKE_SOURCE_DIR}/examples/VEKX.BBS
  ${CMAKE_SOURCE_DIR}/examples/JOINING.BBS
  ${CMAKE_SOURCE_DIR}/examples/JOININGX.BBS
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vek/example/help)
# The leaf-site scripts (suck, lmove, rpost) with their settings and timers.
install(PROGRAMS
  ${CMAKE_SOURCE_DIR}/examples/leaf/leaf-seed
  ${CMAKE_SOURCE_DIR}/examples/leaf/leaf-pull
  ${CMAKE_SOURCE_DIR}/examples/leaf/leaf-push
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vek/example/leaf)
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/leaf/leaf-common.sh
  ${CMAKE_SOURCE_DIR}/examples/leaf/leaf.conf
  ${CMAKE_SOURCE_DIR}/examples/leaf/vek-leaf.cron
  ${CMAKE_SOURCE_DIR}/examples/leaf/vek-leaf.service
  ${CMAKE_SOURCE_DIR}/examples/leaf/vek-leaf.timer
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vek/example/leaf)
