# Writes the manual page of ares-capture-cli with help2man: the program's own --help, and
# after it every command's --help, so that the page never says other than the program.
# cmake -DCLI=... -DHELP2MAN=... -DVERSION=... -DOUTPUT=page.1.gz -P CliManPage.cmake
set(include_file "${OUTPUT}.include")
set(text "[COMMANDS]\n")
foreach(command capture replay simulate init-db check-db find-console)
    execute_process(COMMAND "${CLI}" ${command} --help
                    OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CLI} ${command} --help failed (${status})")
    endif()
    # Troff: a backslash is \e, and a line must not start with a control character.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND text "[SEE ALSO]\n.BR ares-capture (1)\n")
file(WRITE "${include_file}" "${text}")

string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
execute_process(
    COMMAND "${HELP2MAN}" --no-info --version-string=${VERSION} --section=1
            "--name=capture, replay and simulate an ARES swimming timing console without windows"
            --include=${include_file} --output=${page} "${CLI}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${CLI}")
endif()
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
endif()
