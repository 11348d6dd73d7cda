#pragma once
// The bodies of the application's project creation members
// (CreateProjectVMR, CreateProjectAMR, CreateProjectFMR, CreateProjectFMR2 and
// their mosaic forms) and of IDocument::Remove. A creation member makes a new
// empty document, runs the document's creation method on it and hands out the
// document's object; when the creation fails (after its message) the document
// goes again and the member hands out nothing. Remove closes the document and
// then deletes its own files, found in the project's folder.

// Binds them (called by RegisterDocumentMembers).
void RegisterProjectCreationMembers();
