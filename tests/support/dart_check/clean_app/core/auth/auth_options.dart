// Written by Velmora from the project's authentication options: change them
// in Velmora (Authentication options), not here.

const authLoginWith = ["email"];
const authRegisterWith = ["email"];
const authForgotPassword = true;
const authOtpLogin = false;
const authChangePassword = true;
const authHasUsername = false;
const authHasPhone = false;
const authHasPhoto = false;

String authFieldLabel(String key) => key == 'email' ? 'Email' : key;

String get authLoginLabel => 'Email';
