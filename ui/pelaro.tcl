# pelaro.tcl: the whole user interface of the browser (being written).
