# bench_list: the clone list's answer with 1,000 clones carrying 100 KB icons.
mirrovane_bench(list SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_answer_bench.cpp LIBS mirrovane_commands core)
