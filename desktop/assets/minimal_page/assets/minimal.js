// Stands in for the page in builds made without it: says so, and shows that
// the script ran under the document's policy.
const root = document.getElementById("root");
const note = document.createElement("p");
note.style.padding = "2rem";
note.textContent = "Mirrovane: this build carries no page.";
root.append(note);
