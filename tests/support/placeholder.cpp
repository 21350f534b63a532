// Test helpers live in this folder.
