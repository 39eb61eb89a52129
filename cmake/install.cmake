# SPDX-License-Identifier: MIT
# Install rules for the two converters, their manual pages and the example
# notation files: `cmake --install build --prefix DIR` lays them out like any
# Unix tool (DIR/bin, DIR/share/man/man1 and man5). The extension modules
# install themselves from mex/.
if(TARGET mididis AND TARGET midiasm)
  install(TARGETS mididis midiasm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/mididis/mididis.1 ${PROJECT_SOURCE_DIR}/midiasm/midiasm.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/notation/midi-notation.5
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
file(GLOB midikit_examples ${PROJECT_SOURCE_DIR}/examples/*.txt)
install(FILES ${midikit_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Syntax highlighting of the notation, where Vim and Emacs look under the
# prefix (share/vim/vimfiles and share/emacs/site-lisp).
install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/syntax/midinotation.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax)
install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/ftdetect/midinotation.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftdetect)
install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/ftplugin/midinotation.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftplugin)
install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/compiler/midiasm.vim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/compiler)
install(FILES ${PROJECT_SOURCE_DIR}/editors/emacs/midi-notation-mode.el
        DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)
