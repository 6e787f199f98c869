# The paragraph measure's program, paragraph_layout, is defined with its test in
# app/output/paragraph_measure.cmake (it is built in every native tree).
