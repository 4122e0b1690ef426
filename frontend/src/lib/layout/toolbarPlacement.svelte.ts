// Where the toolbar's layout puts what it moved out of its row: the analysis launchers into one
// menu, the workspace name into the file's information bar. The toolbar sets it; the analysis row
// and the information bar read it.

export const toolbarPlacement = $state({ menu: false, nameBelow: false });
